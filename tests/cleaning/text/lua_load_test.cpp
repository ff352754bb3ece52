// The edited missions still load as Lua, and Lua sees nothing changed but what the edit removes:
// the Lua interpreter itself (lua5.4) reads the original and the edited text and compares them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cleaning/text/mission_text.hpp"
#include "support/case_names.hpp"
#include "support/mission_samples.hpp"
#include "support/test_support.hpp"

namespace quenwick {
namespace {

using test::have_tool;
using test::run_command;
using test::shell_quote;
using test::TempDir;
using test::write_file;

// Loads both missions, applies the edit to the original as Lua sees it (every requiredModules
// table emptied, or every key of the names with a string value dropped) and compares.
constexpr const char* compare_script = R"(
local function load(path)
    local env = {}
    local chunk, failure = loadfile(path, "t", env)
    if not chunk then io.stderr:write(failure, "\n") os.exit(2) end
    chunk()
    return env
end
local original, edited, mode = load(arg[1]), load(arg[2]), arg[3]
local removed = {}
for i = 4, #arg do removed[arg[i]] = true end
local function expected(value)
    if type(value) ~= "table" then return value end
    local out = {}
    for k, v in pairs(value) do
        if mode == "radical" and k == "requiredModules" and type(v) == "table" then
            out[k] = {}
        elseif not (mode == "targeted" and removed[k] and type(v) == "string") then
            out[k] = expected(v)
        end
    end
    return out
end
local function same(a, b, path)
    if type(a) ~= type(b) then error(path .. ": " .. type(a) .. " expected, " .. type(b) .. " found") end
    if type(a) ~= "table" then
        if a ~= b then error(path .. ": " .. tostring(a) .. " expected, " .. tostring(b) .. " found") end
        return
    end
    for k, v in pairs(a) do same(v, b[k], path .. "." .. tostring(k)) end
    for k in pairs(b) do
        if a[k] == nil then error(path .. "." .. tostring(k) .. ": not expected") end
    end
end
local ok, failure = pcall(same, expected(original), edited, "")
if not ok then io.stderr:write(failure, "\n") os.exit(1) end
)";

struct Mission {
    std::string name;
    std::string text;
};

void PrintTo(const Mission& m, std::ostream* os) { *os << m.name; }

// Missions edited by hand, with what the game writes and what mission makers add.
const std::vector<Mission> missions = {
    {"the game's own shape", samples::mission},
    {"commented-out heads and entries", R"(mission = {
	-- ["requiredModules"] = { ["X"] = "X", },
	["requiredModules"] = {
		["A"] = "A",
		--["B"] = "B",
		--[[ ["C"] = "C", }, ]]
		--[==[
		["D"] = "D", ]] },
		]==]
		["E"] = "E",
	}, -- end of ["requiredModules"]
	---[[ a line comment, not a long one
	["date"] = { ["Day"] = 1, },
}
)"},
    {"continued strings and dashes inside strings", R"(mission = {
	["descr"] = "Gaza Strip\
-- Heli only ! [\"A\"] = \"A\", },\
",
	["t"] = { ["x"] = "line one\
two -- three", ["A"] = "A", },
	["requiredModules"] = { ["B"] = "B\
}, --", },
}
)"},
    {"heads and braces in strings", R"(mission = {
	["sortie"] = 'say "hi" ["requiredModules"] = { ["A"] = "A" },',
	["long"] = [[ ["requiredModules"] = { ["A"] = "A", ]],
	["longer"] = [==[ ]] ["requiredModules"] = {} ]=] ]==],
	["requiredModules"] = { ["A"] = { [[ }, ]] }, ["B"] = { '{' }, ["C"] = { ["D"] = "}" }, },
	["after"] = { ["A"] = 1, },
}
)"},
    {"escaped quotes in values", R"(mission = {
	["t"] = { ["A"] = "say \"hi\"", ["B"] = "a\\", ["C"] = "c", },
	["requiredModules"] = { ["A"] = "\"A\"", },
}
)"},
    {"nested tables of mods", R"(mission = {
	["requiredModules"] = {
		["requiredModules"] = { ["A"] = "A", },
		["B"] = { ["A"] = "A", },
	},
	["t"] = { ["B"] = "B", },
}
)"},
};

class EditedMission : public testing::TestWithParam<Mission> {};

TEST_P(EditedMission, LoadsAsLuaWithNothingElseChanged) {
    if (!have_tool("lua5.4")) GTEST_SKIP() << "lua5.4 is not installed";
    const TempDir dir;
    write_file(dir / "compare.lua", compare_script);
    write_file(dir / "original.lua", GetParam().text);
    const auto compare = [&](const TargetMods& mods, const std::string& arguments) {
        const CleanResult result = clean_mission_text(GetParam().text, mods);
        write_file(dir / "edited.lua", result.text);
        const auto run = run_command("lua5.4 " + shell_quote((dir / "compare.lua").string()) + " " +
                                     shell_quote((dir / "original.lua").string()) + " " +
                                     shell_quote((dir / "edited.lua").string()) + " " + arguments);
        EXPECT_EQ(run.exit_code, 0) << arguments << ": " << run.output << "\n" << result.text;
    };
    compare(std::nullopt, "radical");
    compare(std::vector<std::string>{"A", "B", "VPC_Objects"}, "targeted A B VPC_Objects");
}

INSTANTIATE_TEST_SUITE_P(Missions, EditedMission, testing::ValuesIn(missions),
                         [](const testing::TestParamInfo<Mission>& info) {
                             return test::case_name(info.param.name);
                         });

}  // namespace
}  // namespace quenwick
