#pragma once

#include <cstdint>
#include <map>
#include <string>

class mivoNodeContainer;

// What a scene script made of a scene, read without evaluating anything: per
// node id, a text of the node's type, name, DAG paths and a curve's keys, then one line per
// attribute its type lets a script store, with the value stored (a mesh as
// its streams, sets and shading groups) and the connection into it
// ("<- #id.attribute"). Two loads of one script give equal snapshots.
std::map<int32_t, std::string> mivoSceneSnapshot(const mivoNodeContainer& scene);
