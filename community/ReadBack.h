#pragma once
// Actions whose answer did not come. The device interface has no key that
// would make a post safe to send twice, so a request the server may have
// acted on before its answer was lost (the connection cut once it was
// sent, no whole answer in time) is read back from what the server shows
// (the album for a praise, a deletion or an upload; the chat for a
// message; the board for a topic or a reply) before the member is told.
// A plain "failed" would invite the action a second time. Where nothing can
// be read back, the member is told that the outcome is unknown.
//
//   if (readback::mayHaveActed(error)) { ... read back, then tell ... }
//
// THREADS: any.

namespace net {
struct HttpError;
}

namespace readback {

// Whether the server may have acted on a request that failed with `error`:
// false when it was never sent (nullptr: offline) or never reached the
// server (no connection made, an address or a secure handshake refused).
bool mayHaveActed(const net::HttpError* error);

// What the member is told when the outcome could not be read back either.
inline constexpr const char* kUnknownPostText = "未收到服务器应答,无法确认是否已发表";
inline constexpr const char* kUnknownMessageText = "未收到服务器应答,无法确认消息是否已发送";
inline constexpr const char* kUnknownNoticeText = "未收到服务器应答,无法确认通知是否已发布";
inline constexpr const char* kUnknownUploadText = "未收到服务器应答,无法确认照片是否已上传";
inline constexpr const char* kUnknownPraiseText = "未收到服务器应答,无法确认是否已点赞";
inline constexpr const char* kUnknownDeleteText = "未收到服务器应答,无法确认照片是否已删除";

}  // namespace readback
