# PowerShell completion for quenwick-cli: its commands, each command's options, and for paths
# the folders and .miz archives (.miz.backup files too for restore). PowerShell reads no folder
# of completions by itself: dot-source this file from the profile ($PROFILE):
#     . "C:\Program Files\Quenwick\quenwick-cli.ps1"

Register-ArgumentCompleter -Native -CommandName 'quenwick-cli', 'quenwick-cli.exe' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)

    $commands = [ordered]@{
        clean   = 'Remove mod requirements'
        list    = 'Show the mods each archive requires'
        restore = 'Put archives back from their backups'
        help    = 'Show the help of the program or of a command'
    }
    $options = @{
        ''      = '--help', '-h', '--version', '-V'
        clean   = '--radical', '--mods', '--dry-run', '-n', '--recursive', '-r', '--quiet', '-q', '--help', '-h'
        list    = '--json', '--recursive', '-r', '--help', '-h'
        restore = '--original', '--recursive', '-r', '--quiet', '-q', '--help', '-h'
    }

    # The words before the one being completed.
    $before = @($commandAst.CommandElements | Select-Object -Skip 1 |
        Where-Object { $_.Extent.EndOffset -lt $cursorPosition } | ForEach-Object { $_.ToString() })
    $command = $before | Where-Object { $commands.Contains($_) } | Select-Object -First 1
    if (-not $command) { $command = '' }

    $result = {
        param($text, $tip)
        [System.Management.Automation.CompletionResult]::new($text, $text, 'ParameterValue', $tip)
    }
    if ($command -eq '' -and -not $wordToComplete.StartsWith('-')) {
        $commands.Keys | Where-Object { $_ -like "$wordToComplete*" } |
            ForEach-Object { & $result $_ $commands[$_] }
        return
    }
    if ($command -eq 'help') {
        'clean', 'list', 'restore' | Where-Object { $_ -like "$wordToComplete*" } |
            ForEach-Object { & $result $_ $commands[$_] }
        return
    }
    # --mods takes a list of mod names, which only the archives know.
    if ($before.Count -gt 0 -and $before[-1] -eq '--mods') { return }
    if ($wordToComplete.StartsWith('-')) {
        $options[$command] | Where-Object { $_ -like "$wordToComplete*" } |
            ForEach-Object { & $result $_ $_ }
        return
    }
    $patterns = if ($command -eq 'restore') { '*.miz', '*.miz.backup', '*.miz.original' } else { '*.miz' }
    Get-ChildItem -Path "$wordToComplete*" -ErrorAction SilentlyContinue | ForEach-Object {
        $item = $_
        if ($item.PSIsContainer -or @($patterns | Where-Object { $item.Name -like $_ }).Count -gt 0) {
            $path = Resolve-Path -Relative -LiteralPath $item.FullName
            if ($path -match '\s') { $path = "'$path'" }
            [System.Management.Automation.CompletionResult]::new($path, $item.Name, 'ProviderItem', $item.FullName)
        }
    }
}
