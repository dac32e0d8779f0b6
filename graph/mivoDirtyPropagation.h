#pragma once

#include "core/mivoStatus.h"

class mivoAttribute;

// The graph is lazy. Changing a value or a connection marks the links
// downstream dirty (propagation); reading a value pulls it up to date
// (evaluation), running the node's compute for outputs and copying values
// across dirty connections. An attribute is dirty when a link leading into
// it is dirty: its incoming affects, compound-parent link, child links,
// array-parent link, element links or incoming connection.

// Propagation kinds.
enum mivoPropagationKind
{
    kMivoPlainPropagation = 0,
    kMivoStructuralPropagation = 1,
};

// Runs the attribute's dirtied callbacks, then marks, in order, its outgoing
// affects, its outgoing connections, its compound parent, its children, its
// array and its elements. A structural propagation also puts a structural
// attribute into the structural set.
void propagateDirty(mivoAttribute* attribute, int kind);

// True when any link leading into the attribute is dirty.
bool isDirty(const mivoAttribute* attribute);

// Brings the attribute up to date: computes an output (a non-writable
// attribute with a connection record), pulls every dirty incoming link and
// copies the value across a dirty incoming connection. A read that re-enters
// an attribute being evaluated returns at once, which ends cycles.
void evaluate(mivoStatus& status, mivoAttribute* attribute);

// Structural outputs compute only while they are in this set: from their
// creation until their first compute, and again after a structural
// propagation (a connection made or broken, an integer or string read from a
// script) reached them.
void addToStructuralSet(mivoAttribute* attribute);
void removeFromStructuralSet(mivoAttribute* attribute);
bool inStructuralSet(const mivoAttribute* attribute);
