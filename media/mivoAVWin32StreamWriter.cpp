/*
 * Builds the whole AVI skeleton in the constructor and then appends one padded frame per
 * writeFrame call. open() checks the MP3 before it creates the file, so a refused sound track
 * leaves nothing on disk. It then makes the raw video stream, the compressed stream on top of it
 * and the frame format, and last copies the sound track in full. Stream numbers are negative while
 * a stream does not exist, and release() returns everything to that state, both after a failed
 * open and at destruction.
 */
#include "media/mivoAVWin32StreamWriter.h"

#include "core/mivoLog.h"
#include "media/MpegAudioHeader.h"
#include "media/mivoAVFileAccess.h"
#include "platform/mivoPlatformAviWriter.h"

#include <algorithm>
#include <cstring>

// What the first MPEG audio frame header of the sound track says.
struct mivoAVWin32StreamWriter::AudioTrack
{
    uint32_t header = 0; // the first frame's
    int bitrate = 0;     // kbit/s
    int sampleRate = 0;
    int channels = 0;
    int blockSize = 0; // bytes of one frame without padding
    bool padded = false;
};

// Checks run from the most specific message to the most general, and track is filled only once the
// header fields have passed. For example, the bytes FF FB 90 00 give MPEG-1, Layer III, 128
// kbit/s, 44100 Hz and two channels, with a block size of 128 * 144000 / 44100 = 417 bytes.
const char* mivoAVWin32StreamWriter::readMp3Header(const std::vector<uint8_t>& data, AudioTrack& track)
{
    const char* kNoHeader = "MP3 header was not found at the beginning of the provided file";

    // Tested before the four-byte minimum, so that even a three-byte file holding just a tag gets
    // the message about tags.
    if (data.size() >= 3 && (std::memcmp(data.data(), "TAG", 3) == 0 || std::memcmp(data.data(), "ID3", 3) == 0))
        return "Tagged mp3s are not supported.";
    if (data.size() < 4)
        return kNoHeader;
    const uint32_t word = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    // A frame header starts with eleven set bits; anything else at byte 0 is refused, as no search
    // for a later frame is made.
    if ((word >> 21) != 0x7FF)
        return kNoHeader;
    const int version = (word >> 19) & 3; // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const int layer = (word >> 17) & 3;   // 1 Layer III, 2 Layer II, 3 Layer I
    const int bitrateIndex = (word >> 12) & 15;
    const int sampleRateIndex = (word >> 10) & 3;
    if (version == 1)
        return "Provided MP3 file is of reserved mpeg version, which is not supported";
    if (layer == 0)
        return "Provided MP3 file is of reserved layer version, which is not supported";
    if (layer != 1)
        return "Provided MP3 file is of unknown layer type. Such a situation is not supported";
    if (bitrateIndex == 0)
        return "MP3 bitrate is either indeterminable or free [not supported]";
    if (bitrateIndex == 15)
        return "Unable to determine MP3 bitrate";
    // Index 3 is a reserved sample rate. The general validity test comes last because its message
    // says less than the ones above.
    if (sampleRateIndex == 3 || !MpegAudioHeader::isValid(word))
        return kNoHeader;

    track.header = word;
    track.bitrate = int(MpegAudioHeader::bitrate(word));
    track.sampleRate = int(MpegAudioHeader::sampleRate(word));
    // Channel mode 3 is mono; stereo, joint stereo and dual channel all carry two channels.
    track.channels = ((word >> 6) & 3) == 3 ? 1 : 2;
    track.padded = (word >> 9) & 1;
    // A Layer III frame is 144 (MPEG-1) or 72 (MPEG-2 and 2.5) bytes per
    // kbit/s of bitrate over the sample rate in kHz.
    track.blockSize = track.bitrate * (version == 3 ? 144000 : 72000) / std::max(track.sampleRate, 1);
    return track.blockSize > 0 ? nullptr : "Unable to determine MP3 bitrate";
}

mivoAVWin32StreamWriter::mivoAVWin32StreamWriter(const std::string& path, int width, int height, int framesPerSecond,
                                                 const std::string& audioPath)
{
    m_fileName = path;
    m_width = width;
    m_height = height;
    m_threeBytesPerPixel = 1;
    if (!open(path, framesPerSecond, audioPath))
        release();
}

mivoAVWin32StreamWriter::~mivoAVWin32StreamWriter()
{
    release();
}

// Can run twice, as it does when open() fails and the destructor follows: the second time m_file
// is null and nothing is finished again.
void mivoAVWin32StreamWriter::release()
{
    m_audioStream = -1;
    m_compressedVideoStream = -1;
    m_rawVideoStream = -1;
    if (m_file && !m_file->finish())
        logError("Error writing .avi file " + m_fileName);
    m_file.reset();
}

bool mivoAVWin32StreamWriter::open(const std::string& path, int framesPerSecond, const std::string& audioPath)
{
    std::vector<uint8_t> mp3;
    AudioTrack track;
    if (!audioPath.empty())
    {
        if (!mivoAVLoadFile(audioPath, &mp3))
        {
            logError("Error opening audio file");
            return false;
        }
        if (const char* refusal = readMp3Header(mp3, track))
        {
            logError(refusal);
            return false;
        }
        // Padding is only warned about, not refused: writeAudioTrack cuts at each frame's own
        // size, while the wave format carries the unpadded size.
        if (track.padded)
            logError("Provided MP3 file is padded. Be aware that this could lead to badly interleaved result movie "
                     "file");
    }

    m_file = mivoAviFileWriter::create(path);
    if (!m_file)
    {
        logError("Error opening .avi file for saving");
        return false;
    }

    // A width or height of 0 or less gives an image size of 0 instead of a negative number turned
    // into a huge unsigned one. A 10 x 5 picture has rows of 30 bytes padded to 32, so 160 bytes.
    const bool sized = m_width > 0 && m_height > 0;
    const uint64_t imageSize = sized ? mivoAviRowStride(m_width, 24) * uint64_t(m_height) : 0;
    m_videoInfo = mivoAviStreamInfo();
    m_videoInfo.type = mivoFourCC("vids");
    m_videoInfo.scale = 1;
    m_videoInfo.rate = framesPerSecond > 0 ? uint32_t(framesPerSecond) : 0;
    m_videoInfo.suggestedBufferSize = uint32_t(imageSize);
    m_videoInfo.frameRight = m_width;
    m_videoInfo.frameBottom = m_height;
    // The size fields are 32 bits wide, so a larger image would have been truncated by the cast
    // above. It gets no stream and takes the same failure path as a refused one.
    m_rawVideoStream = imageSize <= UINT32_MAX ? m_file->createStream(m_videoInfo) : -1;
    if (m_rawVideoStream < 0)
    {
        logError("Error creating video stream to write");
        return false;
    }

    // The format and the frames go to this stream; the raw one serves only as its base.
    m_compressedVideoStream = m_file->makeCompressedStream(m_rawVideoStream, mivoAviChooseCompression());
    if (m_compressedVideoStream < 0)
    {
        logError("Error creating compressed video stream");
        return false;
    }

    m_format = mivoAviBitmapFormat();
    m_format.width = m_width;
    m_format.height = m_height;
    m_format.imageSize = uint32_t(imageSize);
    uint8_t format[kMivoAviBitmapFormatSize];
    mivoAviEncodeBitmapFormat(m_format, format);
    if (!m_file->setFormat(m_compressedVideoStream, format, sizeof format))
    {
        logError("AVIStreamSetFormat() error [codec problems?]");
        return false;
    }

    if (!audioPath.empty() && !writeAudioTrack(mp3, track))
        return false;
    // Set after everything else has succeeded; writeFrame numbers its frames from here.
    m_currentFrame = 0;
    return true;
}

// Needs m_file open and a track filled by readMp3Header. Success means that no write failed, not
// that all of mp3 was copied: bytes after the last matching frame are left out.
bool mivoAVWin32StreamWriter::writeAudioTrack(const std::vector<uint8_t>& mp3, const AudioTrack& track)
{
    m_audioInfo = mivoAviStreamInfo();
    m_audioInfo.type = mivoFourCC("auds");
    m_audioInfo.scale = 1;
    m_audioInfo.rate = uint32_t(track.sampleRate);
    m_audioInfo.length = UINT32_MAX;
    m_audioInfo.quality = -1;
    m_audioInfo.sampleSize = 1;
    m_audioStream = m_file->createStream(m_audioInfo);
    if (m_audioStream < 0)
    {
        logError("Error creating audio stream");
        return false;
    }

    // An MPEG Layer III wave format: the common 18 bytes and 12 of its own.
    uint8_t format[30];
    mivoWriteLittle16(format + 0, 85);
    mivoWriteLittle16(format + 2, uint32_t(track.channels));
    mivoWriteLittle32(format + 4, uint32_t(track.sampleRate));
    mivoWriteLittle32(format + 8, uint32_t(track.bitrate) * 125); // kbit/s in bytes per second
    mivoWriteLittle16(format + 12, 1);
    mivoWriteLittle16(format + 14, 0);
    // The count of bytes after the common 18, which must agree with the 30-byte buffer.
    mivoWriteLittle16(format + 16, 12);
    mivoWriteLittle16(format + 18, 1); // MPEG
    mivoWriteLittle32(format + 20, 2); // padding off
    // Taken from the first frame, even when later frames of a variable-bitrate track differ.
    mivoWriteLittle16(format + 24, uint32_t(track.blockSize));
    mivoWriteLittle16(format + 26, 1);
    mivoWriteLittle16(format + 28, 0);
    if (!m_file->setFormat(m_audioStream, format, sizeof format))
    {
        logError("Error setting audio stream format.");
        return false;
    }

    // One chunk per frame, cut where each frame's own header says it ends:
    // a variable-bitrate track changes the size from frame to frame, and a
    // padded frame is a byte longer. The track ends where no whole frame of
    // the same stream follows.
    size_t at = 0;
    // The bound keeps all four header bytes readable. With a first frame of 417 bytes, the next
    // header is read at byte 417.
    for (int64_t frame = 0; at + 4 <= mp3.size(); ++frame)
    {
        const uint32_t word =
            uint32_t(mp3[at]) << 24 | uint32_t(mp3[at + 1]) << 16 | uint32_t(mp3[at + 2]) << 8 | uint32_t(mp3[at + 3]);
        const size_t size = MpegAudioHeader::frameSize(word);
        // Comparing with the bytes left, rather than adding size to at, cannot wrap, since at
        // never passes the end. A cut-off last frame or a trailing tag ends the track without an
        // error.
        if (!MpegAudioHeader::sameStream(track.header, word) || size > mp3.size() - at)
            break;
        if (!m_file->write(m_audioStream, frame, 1, mp3.data() + at, size, true))
        {
            logError("Error saving chunk to audio stream");
            return false;
        }
        at += size;
    }
    m_audioStream = -1;
    return true;
}

// pixels must hold width * height * 3 bytes with no gaps between rows. Rows keep the caller's
// order; none are flipped.
mivoStatus mivoAVWin32StreamWriter::writeFrame(const void* pixels)
{
    if (!isOpen() || !pixels)
    {
        logError("Error writing video frame");
        return mivoStatus(mivoStatus::kFailure);
    }
    // The file's rows are padded to 4 bytes; the caller's are not.
    const size_t rowBytes = size_t(m_width) * 3;
    const size_t stride = size_t(mivoAviRowStride(m_width, 24));
    // Zero-filling on each call gives the padding bytes a defined value, and the buffer's memory
    // is reused between frames. At width 10, row 2 is read from byte 60 and stored at byte 64.
    m_frame.assign(size_t(m_format.imageSize), 0);
    for (int row = 0; row < m_height; ++row)
        std::memcpy(m_frame.data() + size_t(row) * stride, static_cast<const uint8_t*>(pixels) + row * rowBytes,
                    rowBytes);
    if (!m_file->write(m_compressedVideoStream, m_currentFrame, 1, m_frame.data(), m_frame.size(), false))
    {
        logError("Error writing video frame");
        return mivoStatus(mivoStatus::kFailure);
    }
    // Advanced only after a successful write, so a failed frame leaves no gap in the numbering.
    ++m_currentFrame;
    return mivoStatus();
}
