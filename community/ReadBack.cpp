/*
 * Decides whether a failed request may still have reached the server and acted.
 */
#include "community/ReadBack.h"

#include "platform/net/HttpResponse.h"

namespace readback {

bool mayHaveActed(const net::HttpError* error) {
  if (!error) return false;
  using Code = net::HttpError::Code;
  // A null error counts as not acted. Invalid URL, connect and TLS failures are treated as never
  // arriving; any other code may have acted.
  switch (error->code) {
    case Code::InvalidUrl:
    case Code::CannotConnect:
    case Code::Tls:
      return false;
    default:
      return true;
  }
}

}  // namespace readback
