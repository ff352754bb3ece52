# Fetching Debian's own source packages for this machine's suite, for the Windows builds:
# sourced by scripts/windows-deps.sh, scripts/windows-cli11.sh and scripts/windows-qt.sh. Needs
# apt (and sudo when not run as root, to add the deb-src entries).

# apt-get source needs deb-src entries; the machine's own Debian entries are copied as deb-src,
# so the sources are those of the binaries installed here.
ensure_deb_src() {
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    local known
    known=$(apt-cache showsrc --only-source zlib 2>/dev/null || true)
    if grep -q '^Package: zlib$' <<<"$known"; then return; fi
    # shellcheck disable=SC1091
    . /etc/os-release
    local code=${VERSION_CODENAME:?cannot tell the Debian suite from /etc/os-release}
    local entries
    entries=$(mktemp)
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # deb822 stanzas of Debian's own archives for this suite (and its -updates, -security).
        awk -v RS= -v ORS='\n\n' -v code="$code" '
            $0 ~ ("\nSuites:[^\n]*[ \t]" code "(-[a-z]+)?([ \t\n]|$)") &&
            $0 ~ /(^|\n)Types:[^\n]*deb([ \t\n]|$)/ && $0 ~ /\nURIs:[^\n]*\/debian/ {
                sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
            }' "$f" >>"$entries"
    done
    local list_file=/etc/apt/sources.list.d/quenwick-deb-src.sources
    if [ ! -s "$entries" ]; then
        # One-line sources.list entries, or none at all: fall back to the standard archive.
        local line
        line=$(grep -hE "^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+/debian/?[[:space:]]+${code}[[:space:]]" \
            /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -n1 || true)
        if [ -n "$line" ]; then
            list_file=/etc/apt/sources.list.d/quenwick-deb-src.list
            echo "deb-src${line#deb}" >"$entries"
        else
            printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
                "$code" "$code" >"$entries"
        fi
    fi
    echo "Adding Debian source entries ($code) as $list_file" >&2
    "${sudo[@]}" install -m 644 "$entries" "$list_file"
    rm -f "$entries"
    "${sudo[@]}" apt-get update -qq
}

# fetch_source PACKAGE FOLDER [VERSION]: the unpacked source tree of a package, fetched once
# into FOLDER; its path is printed. Without a version, the newest one whose files can be had.
fetch_source() {
    local pkg=$1 into=$2 wanted=${3:-} dir
    mkdir -p "$into"
    dir=$(find "$into" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" -print -quit)
    if [ -z "$dir" ]; then
        # The newest version first; when its files cannot be had (a pocket whose sources the
        # mirror does not carry), the suite's next one.
        local versions version fetched=
        if [ -n "$wanted" ]; then
            versions=$wanted
        else
            versions=$(apt-cache showsrc --only-source "$pkg" | awk '/^Version:/ { print $2 }' | sort -Vru)
        fi
        for version in $versions; do
            if (cd "$into" && apt-get source -qq "$pkg=$version" >"$into/$pkg.log" 2>&1); then
                fetched=yes
                break
            fi
        done
        [ -n "$fetched" ] || { cat "$into/$pkg.log" >&2; return 1; }
        dir=$(find "$into" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" -print -quit)
    fi
    [ -n "$dir" ] || { echo "apt-get source $pkg left no source tree" >&2; return 1; }
    echo "$dir"
}
