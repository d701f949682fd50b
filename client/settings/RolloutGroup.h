#pragma once
#include <optional>

// The install's group number of staged rollouts (RolloutStage.h), 0 to 99, kept in config.ini beside the
// client's other settings ([Config] RolloutGroup) and never sent anywhere: the client reads the channel's
// stage and decides itself. Drawn once, at random, the first time it is asked for; a value that is
// missing or not a number from 0 to 99 is drawn again.
namespace velquist {

class RolloutGroup {
public:
    // The stored number, drawn and stored first when there is none. Nothing when it cannot be stored (a
    // number that changed at every check would put the install in and out of every share); the check
    // then follows no stage.
    static std::optional<int> get();
    // The stored number, without drawing one.
    static std::optional<int> stored();
};

}  // namespace velquist
