#include "community/ReadBack.h"

#include "courses/ActionAnswer.h"

namespace readback {

bool mayHaveActed(const net::HttpError* error) { return courses::mayHaveActed(error); }

}  // namespace readback
