/*
 * _putenv_s changes the test's own environment; an empty value removes the variable.
 */
#include "Environment.h"

#include <stdlib.h>

void SetEnv(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }
void UnsetEnv(const std::string& name) { ::_putenv_s(name.c_str(), ""); }
