#pragma once
#include <cstdint>
#include <string>

// Process-wide state of the running client: the skin in use and the selected portal tab.
namespace velquist {

// The skin in use; set once by the start-up to "default".
extern std::string SkinName;
// Number of the selected portal tab; 1 after start-up, changed by the tabs.
extern std::int16_t SelectedTab;

}  // namespace velquist
