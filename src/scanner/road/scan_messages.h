// The skip texts that more than one scan step raises (RaiseSkipMessage,
// NoteSkipped): each is written here once, so the result list and the log
// show one wording whichever step gave up. A text only one step uses stays
// beside that step.
#pragma once

// No work folder for the unpacked items, streams or pieces.
inline constexpr wchar_t kTempFolderMessage[] = L"获取临时文件夹路径失败，扫描忽略。";
// The container is larger than the archive size limit.
inline constexpr wchar_t kPackageSizeMessage[] = L"文件大小超过压缩包扫描上限，未完整扫描。";
// The file's bytes could not be read.
inline constexpr wchar_t kUnreadableMessage[] = L"无法读取文件，未完整扫描。";
// More containers on the path than the depth setting allows.
inline constexpr wchar_t kDepthMessage[] = L"压缩包嵌套层数超过设置，未完整扫描。";
// The user cancelled the scan inside a container.
inline constexpr wchar_t kCancelledMessage[] = L"扫描已取消，未完整扫描。";
