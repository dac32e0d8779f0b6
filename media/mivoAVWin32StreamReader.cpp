/*
 * Opens an AVI file as a video stream and copies decoded frames out as tightly packed rows.
 * createStreamFromFile() checks the file's presence and size, opens the stream, takes the
 * dimensions and timing from its info, opens a decoder and decodes one frame to learn the pixel
 * depth. GetFrame() then holds every frame to that size and depth. A failure after the stream has
 * opened drops it again, and GetFrame() refuses to work without one. The codec tables serve only
 * the error message for a missing decoder.
 */
#include "media/mivoAVWin32StreamReader.h"

#include "core/mivoLog.h"
#include "media/mivoAVFileAccess.h"
#include "platform/mivoPlatformAviReader.h"

#include <array>
#include <climits>
#include <cstring>

namespace
{
struct Codec
{
    uint32_t code;
    const char* name;
};

// Codes that are not decoded here, named in the message that refuses them.
// Codes compare case-sensitively; "IV30" to "IV50" follow the table.
constexpr Codec kCodecsBeforeIndeo[] = {
    {mivoFourCC("CSCD"), "CamStudio Video"},
    {mivoFourCC("CVID"), "Cinepak Video"},
    {mivoFourCC("CYUV"), "Creative YUV"},
    {mivoFourCC("FFV1"), "FFMPeg"},
    {mivoFourCC("FPS1"), "Fraps"},
    {mivoFourCC("H260"), "H260"},
    {mivoFourCC("H261"), "H261"},
    {mivoFourCC("H262"), "H262"},
    {mivoFourCC("H263"), "H263"},
    {mivoFourCC("H264"), "H264"},
    {mivoFourCC("H265"), "H265"},
    {mivoFourCC("H266"), "H266"},
    {mivoFourCC("H267"), "H267"},
    {mivoFourCC("H268"), "H268"},
    {mivoFourCC("H269"), "H269"},
    {mivoFourCC("IR21"), "Intel Indeo 2.1"},
};

constexpr Codec kCodecsAfterIndeo[] = {
    {mivoFourCC("LCW2"), "Lead MJPEG 2000"},
    {mivoFourCC("LJ2K"), "Lead MJPEG 2000"},
    {mivoFourCC("Ljpg"), "Lead MJPEG"},
    {mivoFourCC("mJPG"), "Motion JPEG"},
    {mivoFourCC("MJPG"), "Motion JPEG"},
    {mivoFourCC("DIV3"), "DivX 3.0"},
    {mivoFourCC("DIV4"), "DivX 4.0"},
    {mivoFourCC("DIV5"), "DivX 4.0/5.0"},
    {mivoFourCC("DX50"), "DivX 5.0"},
    {mivoFourCC("DIVX"), "DivX MPEG-4"},
    {mivoFourCC("divx"), "DivX MPEG-4"},
    {mivoFourCC("rv20"), "RealVideo G2"},
    {mivoFourCC("rv30"), "RealVideo 8"},
    {mivoFourCC("RV40"), "RealVideo 10"},
    {mivoFourCC("SV10"), "Sorenson Video R1"},
    {mivoFourCC("SVQ1"), "Sorenson Video 1"},
    {mivoFourCC("SVQ3"), "Sorenson Video 3"},
    {mivoFourCC("VP30"), "On2 VP3"},
    {mivoFourCC("VP31"), "On2 VP31"},
    {mivoFourCC("VP40"), "On2 VP40"},
    {mivoFourCC("VP50"), "On2 VP50"},
    {mivoFourCC("VP60"), "On2 VP60"},
    {mivoFourCC("VP61"), "On2 VP61"},
    {mivoFourCC("VP62"), "On2 VP62"},
    {mivoFourCC("ASV1"), "Asus Video"},
    {mivoFourCC("ASV2"), "Asus Video"},
    {mivoFourCC("ASVX"), "Asus Video 2.0"},
    {mivoFourCC("WMV1"), "Windows Media Video 7"},
    {mivoFourCC("WMV2"), "Windows Media Video 8"},
    {mivoFourCC("WMV3"), "Windows Media Video 9"},
};

// "Intel Indeo 3.0" .. "Intel Indeo 5.0" for "IV30" .. "IV50".
const char* indeoName(uint32_t handler)
{
    // Built once, on the first call. The array lives until the program ends, so the c_str()
    // pointers handed out stay valid.
    static const std::array<std::string, 21> names = []
    {
        std::array<std::string, 21> made;
        for (int version = 30; version <= 50; ++version)
            made[version - 30] = "Intel Indeo " + std::to_string(version / 10) + "." + std::to_string(version % 10);
        return made;
    }();
    // The code's first character is in the lowest byte. "IV41" gives version 41 and so names[11],
    // "Intel Indeo 4.1".
    const char c0 = char(handler), c1 = char(handler >> 8), c2 = char(handler >> 16), c3 = char(handler >> 24);
    if (c0 != 'I' || c1 != 'V' || c2 < '0' || c2 > '9' || c3 < '0' || c3 > '9')
        return nullptr;
    const int version = (c2 - '0') * 10 + (c3 - '0');
    // The range check keeps the index within the 21 names, 0 to 20; "IV29" and "IV51" give null.
    return version >= 30 && version <= 50 ? names[version - 30].c_str() : nullptr;
}

const char* kOpenError = "mivoAVWin32StreamReader::mivoAVWin32StreamReader() : ";
const char* kCreateError = "mivoAVWin32StreamReader::createStreamFromFile(): ";
} // namespace

mivoAVWin32StreamReader::mivoAVWin32StreamReader() = default;

mivoAVWin32StreamReader::~mivoAVWin32StreamReader() = default;

// The returned text has static storage and is not the caller's to free. Null means an unlisted
// code, for which the caller logs a general message.
const char* mivoAVWin32StreamReader::codecName(uint32_t handler)
{
    for (const Codec& codec : kCodecsBeforeIndeo)
        if (codec.code == handler)
            return codec.name;
    if (const char* name = indeoName(handler))
        return name;
    for (const Codec& codec : kCodecsAfterIndeo)
        if (codec.code == handler)
            return codec.name;
    return nullptr;
}

mivoStatus mivoAVWin32StreamReader::createStreamFromFile(const std::string& path)
{
    // With no buffer given, the file is only measured here; the frames are read later through the
    // AVI stream.
    const std::optional<uint64_t> size = mivoAVLoadFile(path, nullptr);
    if (!size)
    {
        logError(std::string(kOpenError) + "File not found");
        return mivoStatus(mivoStatus::kFailure);
    }
    m_fileName = path;
    // The limit itself is refused too: a file has to be smaller than kMaxFileSize.
    if (*size >= kMaxFileSize)
    {
        logError(std::string(kOpenError) + "File size limit exceeded");
        return mivoStatus(mivoStatus::kFailure);
    }

    m_stream = mivoAviVideoReader::openFile(path);
    if (!m_stream)
    {
        logError(std::string(kOpenError) + "Error opening AVI stream.");
        return mivoStatus(mivoStatus::kFailure);
    }
    m_info = m_stream->info();
    // The size comes from the edges of the frame rectangle, which need not start at 0.
    m_width = m_info.frameRight - m_info.frameLeft;
    m_height = m_info.frameBottom - m_info.frameTop;
    m_frameCount = int(m_info.length);
    // An empty stream has no duration per frame to give.
    if (m_frameCount <= 0)
    {
        logError(std::string(kCreateError) + "Unable to read frame from avi file, the video stream has no frames.");
        m_stream.reset();
        return mivoStatus(mivoStatus::kFailure);
    }
    // The whole stream's time is divided by the frame count, which the check above keeps from
    // being zero. The result is rounded down: 10010 ms over 300 frames gives 33. It is clamped
    // before the narrowing to int.
    const int64_t msPerFrame = m_stream->sampleToTime(m_frameCount) / m_frameCount;
    m_msPerFrame = int(msPerFrame > INT_MAX ? INT_MAX : msPerFrame);

    if (!m_stream->openFrameDecoder())
    {
        const char* codec = codecName(m_info.handler);
        if (codec)
            logError(std::string(kCreateError) + "Unable to read frame from avi file, " + codec +
                     " codec was not found in the system.");
        else
            logError(std::string(kCreateError) +
                     "Unable to read frame from avi file, video codec was not found in the system.");
        // The frame count is already set by now, so it is the dropped stream that makes GetFrame()
        // refuse later calls.
        m_stream.reset();
        return mivoStatus(mivoStatus::kFailure);
    }

    // One frame is decoded to learn the pixel size; a one-frame file has only frame 0.
    const mivoAviFrame* frame = m_stream->getFrame(m_frameCount > 1 ? 1 : 0);
    // A decoded frame of another size than the stream states is refused, since callers go by
    // width() and height().
    if (!frame || frame->width != m_width || frame->height != m_height)
    {
        logError(std::string(kCreateError) + "Unable to read frame from avi file, the frame cannot be decoded.");
        m_stream.reset();
        return mivoStatus(mivoStatus::kFailure);
    }
    m_threeBytesPerPixel = frame->bitCount != 32;
    m_currentFrame = 0;
    return mivoStatus();
}

mivoStatus mivoAVWin32StreamReader::GetFrame(int index, void* destination)
{
    // Index m_frameCount is already outside. The test for the stream covers a reader that was not
    // opened or failed to open.
    if (index < 0 || index >= m_frameCount || !m_stream)
    {
        logInfo("mivoAVWin32StreamReader::GetFrame() : Incorrect frame requested.");
        return mivoStatus(mivoStatus::kFailure);
    }
    const mivoAviFrame* frame = m_stream->getFrame(index);
    const int bytesPerPixel = m_threeBytesPerPixel ? 3 : 4;
    // Checked for each frame, because the copy below takes its row length and row count from the
    // stream and not from the frame. A differing frame would make it read or write the wrong
    // amount.
    if (!frame || frame->width != m_width || frame->height != m_height || frame->bitCount != bytesPerPixel * 8)
    {
        logError("mivoAVWin32StreamReader::GetFrame() : Unable to decode frame " + std::to_string(index) + " of " +
                 m_fileName);
        return mivoStatus(mivoStatus::kFailure);
    }
    // The decoded rows are padded to 4 bytes; the destination's are not.
    const size_t rowBytes = size_t(m_width) * size_t(bytesPerPixel);
    auto* out = static_cast<uint8_t*>(destination);
    // Source and destination advance by different steps. At 5 pixels of 3 bytes a row holds 15
    // bytes but its stride is 16, so row 1 is copied from offset 16 to offset 15. One copy of the
    // whole image would shift the rows.
    for (int row = 0; row < m_height; ++row)
        std::memcpy(out + size_t(row) * rowBytes, frame->pixels + size_t(row) * frame->stride, rowBytes);
    return mivoStatus();
}
