#pragma once

#include <string>

namespace quenwick::samples {

// The top of a mission as the game writes it: tab indentation, an end-of-table comment after
// each closing brace, and one-line tables for empty ones.
inline const std::string mission = R"(mission = 
{
	["requiredModules"] = 
	{
		["VPC_Objects"] = "VPC_Objects",
		["Civil_Objects"] = "Civil_Objects",
	}, -- end of ["requiredModules"]
	["date"] = 
	{
		["Day"] = 1,
		["Year"] = 2016,
		["Month"] = 6,
	}, -- end of ["date"]
	["coalition"] = {},
	["theatre"] = "Caucasus",
} -- end of mission
)";

}  // namespace quenwick::samples
