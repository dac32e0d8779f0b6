/*
 * Connects libpng's write callbacks to a whole-file writer, which libpng hands back as a plain
 * pointer. A failed write raises a libpng error, and the error handler then jumps to the caller's
 * setjmp point.
 */
#include "media/mivoPNGFileBinding.h"

#include "core/mivoLog.h"
#include "platform/mivoWholeFileWriter.h"

#include <string>

namespace
{
mivoWholeFileWriter& fileOf(png_structp png, png_voidp pointer)
{
    (void)png;
    return *static_cast<mivoWholeFileWriter*>(pointer);
}

void reportError(png_structp png, png_const_charp message)
{
    mivoWholeFileWriter& file = fileOf(png, png_get_error_ptr(png));
    // A failed write has been named with its cause already.
    if (!file.failed())
        logError("libpng error writing " + file.target() + ": " + message);
    // libpng does not allow an error handler to return, so a setjmp must be in force.
    png_longjmp(png, 1);
}

void reportWarning(png_structp png, png_const_charp message)
{
    logWarning("libpng warning writing " + fileOf(png, png_get_error_ptr(png)).target() + ": " + message);
}

void writeBytes(png_structp png, png_bytep bytes, png_size_t count)
{
    if (!fileOf(png, png_get_io_ptr(png)).write(bytes, count))
        png_error(png, "write failed");
}

// Given a null flush function, libpng would use its own, which takes the pointer for a FILE*.
void flushBytes(png_structp) {}
} // namespace

png_structp mivoCreatePNGWriteStruct(mivoWholeFileWriter& file)
{
    return png_create_write_struct(PNG_LIBPNG_VER_STRING, &file, reportError, reportWarning);
}

void mivoBindPNGWriter(png_structp png, mivoWholeFileWriter& file)
{
    png_set_write_fn(png, &file, writeBytes, flushBytes);
}
