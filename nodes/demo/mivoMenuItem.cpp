/*
 * Builds menu entries; both constructors leave the picture null until it is loaded.
 */
#include "nodes/demo/mivoMenuItem.h"

mivoMenuItem::mivoMenuItem() = default;

mivoMenuItem::mivoMenuItem(const std::string& action, const std::string& group) : action(action), group(group) {}
