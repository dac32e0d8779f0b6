/*
 * Gives engine error codes a readable name and writes them to the log as one error line.
 * reportEngineError() takes its name from mivoErrorCodeName(), so a number outside the enum is
 * still logged.
 */
#include "core/mivoErrorCode.h"

#include "core/mivoLog.h"

#include <cstdio>

namespace
{
// Indexed by code, so the entries must stand in the enum's order: eMivoHandleCantCopy is 2 and has
// the third name. One name too few would leave a null pointer at the end without a compile error.
const char* const kErrorCodeNames[eMivoErrorCodeCount] = {
    "eMivoUnknownError",
    "eMivoUnsupported",
    "eMivoHandleCantCopy",
    "eMivoHandleCantRead",
    "eMivoHandleCantWrite",
    "eMivoHandleCantClose",
    "eMivoHandleCantRelease",
    "eMivoHandleNotFile",
    "eMivoCopyHandleCantAddAccess",
    "eMivoInvalidHandle",
    "eMivoBadFileMode",
    "eMivoBadCacheClientFileMode",
    "eMivoCantReadFile",
    "eMivoCantWriteFile",
    "eMivoErrorReadingFile",
    "eMivoErrorWritingFile",
    "eMivoPS3FileSeekError",
    "eMivoCantSetWritePosition",
    "eMivoCantSetReadPosition",
    "eMivoSetPositionExceedFileSize",
    "eMivoDeletingReferedObject",
    "eMivoNegativRefCount",
    "eMivoNullDataFile",
    "eMivoRefBadFileSize",
    "eMivoRefCantReadFile",
    "eMivoRefCantSetWritePosition",
    "eMivoMemFileBadBlockRequest",
    "eMivoMemFileExceededMaxSize",
    "eMivoErrorOpening",
    "eMivoCryptInvalidAlgoritm",
    "eMivoCryptInvalidFile",
    "ePackAddToDataFileError",
    "ePackNullHeaderFile",
    "ePackNullDataFile",
    "ePathToLong",
    "ePackBadUnpackMode",
    "ePackMemFileParentNull",
    "ePackMemFileResetModeSecondCall",
    "ePackErrorUnpackingFile",
    "eMivoStreamUnsupported",
    "eMivoStdioBadFileMode",
    "eMivoStdioNullFilePointer",
    "eMivoPanicUnknownError",
    "eMivoPanicHandleGenerator",
    "eMivoPanicCloseHandle",
    "eMivoPanicCloseFileHandle",
    "eMivoPanicCloseHandleBadType",
    "eMivoNullTaskId",
    "eMivoCreateJobChainFailed",
    "eMivoKickJobChainFailed",
    "eMivoShutdownJobChainFailed",
    "eMivoJoinJobChainFailed",
    "eMivoCreateSpursEventQueueFailed",
    "eMivoDeleteSpursEventQueueFailed",
    "eMivoSpursEventReceiveFailed",
    "eMivoBlobsJobMaxOpenVoxelsExceeded",
};
} // namespace

const char* mivoErrorCodeName(int code)
{
    // eMivoErrorCodeCount is itself out of range; the last valid code is one below it.
    if (code < 0 || code >= eMivoErrorCodeCount)
        return kErrorCodeNames[eMivoUnknownError];
    return kErrorCodeNames[code];
}

void reportEngineError(int code)
{
    // snprintf() cuts a text that does not fit and still ends it with a zero.
    char text[256];
    std::snprintf(text, sizeof(text), "mivoFileSystem exception: %s", mivoErrorCodeName(code));
    logError(text);
}
