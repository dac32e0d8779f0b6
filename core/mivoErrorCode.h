#pragma once

// Engine error codes. The numbering is part of the contract: codes that are
// never raised keep their slot so that every later code keeps its number.
enum mivoErrorCode
{
    eMivoUnknownError,
    eMivoUnsupported,
    eMivoHandleCantCopy,
    eMivoHandleCantRead,
    eMivoHandleCantWrite,
    eMivoHandleCantClose,
    eMivoHandleCantRelease,
    eMivoHandleNotFile,
    eMivoCopyHandleCantAddAccess,
    eMivoInvalidHandle,
    eMivoBadFileMode,
    eMivoBadCacheClientFileMode,
    eMivoCantReadFile,
    eMivoCantWriteFile,
    eMivoErrorReadingFile,
    eMivoErrorWritingFile,
    eMivoPS3FileSeekError,
    eMivoCantSetWritePosition,
    eMivoCantSetReadPosition,
    eMivoSetPositionExceedFileSize,
    eMivoDeletingReferedObject,
    eMivoNegativRefCount,
    eMivoNullDataFile,
    eMivoRefBadFileSize,
    eMivoRefCantReadFile,
    eMivoRefCantSetWritePosition,
    eMivoMemFileBadBlockRequest,
    eMivoMemFileExceededMaxSize,
    eMivoErrorOpening,
    eMivoCryptInvalidAlgoritm,
    eMivoCryptInvalidFile,
    ePackAddToDataFileError,
    ePackNullHeaderFile,
    ePackNullDataFile,
    ePathToLong,
    ePackBadUnpackMode,
    ePackMemFileParentNull,
    ePackMemFileResetModeSecondCall,
    ePackErrorUnpackingFile,
    eMivoStreamUnsupported,
    eMivoStdioBadFileMode,
    eMivoStdioNullFilePointer,
    eMivoPanicUnknownError,
    eMivoPanicHandleGenerator,
    eMivoPanicCloseHandle,
    eMivoPanicCloseFileHandle,
    eMivoPanicCloseHandleBadType,
    eMivoNullTaskId,
    eMivoCreateJobChainFailed,
    eMivoKickJobChainFailed,
    eMivoShutdownJobChainFailed,
    eMivoJoinJobChainFailed,
    eMivoCreateSpursEventQueueFailed,
    eMivoDeleteSpursEventQueueFailed,
    eMivoSpursEventReceiveFailed,
    eMivoBlobsJobMaxOpenVoxelsExceeded,
    eMivoErrorCodeCount
};

// The code's name as it is logged, or "eMivoUnknownError" for a value
// outside the table.
const char* mivoErrorCodeName(int code);

// Logs "mivoFileSystem exception: <name>" as an error line.
void reportEngineError(int code);
