#include "ClientState.h"

namespace velquist {

std::string SkinName;
std::int16_t SelectedTab = 0;

}  // namespace velquist
