#pragma once

#include <png.h>

class mivoWholeFileWriter;

// A libpng write structure whose own errors and warnings reach the log with
// the name of the file being written (libpng would print them to standard
// error, naming nothing). Null when libpng cannot make one.
png_structp mivoCreatePNGWriteStruct(mivoWholeFileWriter& file);
// Sends the structure's bytes to the file; a write that fails ends the
// PNG through libpng's error jump, the file having named the cause.
void mivoBindPNGWriter(png_structp png, mivoWholeFileWriter& file);
