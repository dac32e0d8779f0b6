/*
 * Writes a PNG in steps: saveImage() opens the file and writes the header, writeRow() adds rows
 * and close() ends and commits. The libpng structures are file-wide statics, while each writer
 * holds its own file; a non-null file marks the writer that owns the structures. Any failing step
 * goes through abandon(), so later calls fail until saveImage() starts again.
 */
#include "media/mivoPNGWriter.h"

#include "core/mivoLog.h"
#include "media/mivoPNGFileBinding.h"
#include "platform/mivoWholeFileWriter.h"

#include <png.h>

namespace
{
png_structp s_png = nullptr;
png_infop s_info = nullptr;

void destroyShared()
{
    if (s_png)
        png_destroy_write_struct(&s_png, s_info ? &s_info : nullptr);
    s_png = nullptr;
    s_info = nullptr;
}

bool bindStream(mivoWholeFileWriter& file)
{
    // A jump may only land in a function that has not returned, so each helper sets its own point
    // before calling libpng.
    if (setjmp(png_jmpbuf(s_png)))
        return false;
    mivoBindPNGWriter(s_png, file);
    return true;
}

bool writeHeader(uint32_t width, uint32_t height, bool bgr)
{
    if (setjmp(png_jmpbuf(s_png)))
        return false;
    png_set_IHDR(s_png, s_info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    static char keys[4][12] = {"Title", "Author", "Description", "Copyright"};
    static char values[4][16] = {"Amber Causeway", "Tamsel", "Screenshot", "Verrimo"};
    png_text text[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        text[i].compression = PNG_TEXT_COMPRESSION_NONE;
        text[i].key = keys[i];
        text[i].text = values[i];
    }
    // The texts must be set before png_write_info(), which writes them out ahead of the pixels.
    png_set_text(s_png, s_info, text, 4);
    png_set_filter(s_png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(s_png, s_info);
    // Both layouts store the same pixel: 10, 20, 30, 0 with bgr and 0, 30, 20, 10 without it each
    // become 30, 20, 10. On writing, the filler byte is dropped.
    if (bgr)
    {
        png_set_bgr(s_png);
        png_set_filler(s_png, 0, PNG_FILLER_AFTER);
    }
    else
        png_set_filler(s_png, 0, PNG_FILLER_BEFORE);
    png_set_packing(s_png);
    return true;
}

bool writeOneRow(const uint8_t* row)
{
    if (setjmp(png_jmpbuf(s_png)))
        return false;
    png_write_row(s_png, row);
    return true;
}

bool writeEnd()
{
    if (setjmp(png_jmpbuf(s_png)))
        return false;
    png_write_end(s_png, s_info);
    return true;
}
} // namespace

mivoPNGWriter::~mivoPNGWriter()
{
    // A photo still open here was never closed, so it is dropped uncommitted.
    if (m_file)
        abandon();
}

void mivoPNGWriter::abandon()
{
    // The structures go first because they hold a pointer to the file. The cause is copied out
    // before the file goes, so failureCause() can still give it.
    destroyShared();
    if (m_file->failed())
        m_cause = m_file->cause();
    m_file.reset();
}

mivoStatus mivoPNGWriter::saveImage(const std::string& path, uint32_t width, uint32_t height, int32_t components,
                                    bool bgr)
{
    if (m_file)
        abandon();
    m_cause.clear();
    m_width = width;
    m_height = height;
    m_components = components;
    if (path.empty())
        return mivoStatus(mivoStatus::kFailure);
    // This writer's own photo was dropped above, so structures still present belong to another
    // writer.
    if (s_png)
    {
        logError("mivoPNGWriter::saveImage(): another photo is being written.");
        return mivoStatus(mivoStatus::kFailure);
    }
    m_file = std::make_unique<mivoWholeFileWriter>(
        path, "mivoPNGWriter::saveImage(): could not create file :", "mivoPNGWriter: could not write ");
    if (!m_file->isOpen())
    {
        abandon();
        return mivoStatus(mivoStatus::kFailure);
    }
    s_png = mivoCreatePNGWriteStruct(*m_file);
    if (!s_png)
    {
        logError("mivoPNGWriter::saveImage(): could not create png write structure.");
        abandon();
        return mivoStatus(mivoStatus::kFailure);
    }
    s_info = png_create_info_struct(s_png);
    if (!s_info)
    {
        logError("mivoPNGWriter::saveImage(): could not create png info structure.");
        abandon();
        return mivoStatus(mivoStatus::kFailure);
    }
    if (!bindStream(*m_file))
    {
        logError("mivoPNGWriter::saveImage(): error at png_init_io()");
        abandon();
        return mivoStatus(mivoStatus::kFailure);
    }
    if (!writeHeader(width, height, bgr))
    {
        logError("mivoPNGWriter::saveImage(): error writing png header");
        abandon();
        return mivoStatus(mivoStatus::kFailure);
    }
    return mivoStatus();
}

// A row must hold 4 bytes per pixel, for example 2560 bytes for a width of 640. Rows are not
// counted here.
mivoStatus mivoPNGWriter::writeRow(const uint8_t* row)
{
    if (!m_file || !row)
        return mivoStatus(mivoStatus::kFailure);
    if (!writeOneRow(row))
    {
        abandon();
        return mivoStatus(mivoStatus::kFailure);
    }
    return mivoStatus();
}

mivoStatus mivoPNGWriter::close()
{
    if (!m_file)
        return mivoStatus(mivoStatus::kFailure);
    // The commit is reached only when libpng has ended the PNG without error. abandon() then
    // serves as the cleanup for success and failure alike.
    const bool ended = writeEnd() && m_file->commit();
    abandon();
    return mivoStatus(ended ? mivoStatus::kSuccess : mivoStatus::kFailure);
}
