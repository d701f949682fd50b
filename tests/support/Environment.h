#pragma once
#include <string>

// Sets or removes a variable of the test's own environment (children started later inherit it).
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);
