// A conversion library that lacks its conversion routine: the tests plant it to check that the
// start is refused and the library released.
#include "conversapi/ConversApi.h"

extern "C" {
CONVERSAPI_EXPORT int32_t ChargeRegistre(const char *) { return 0; }
CONVERSAPI_EXPORT int32_t InitRegistre(const char *, const char *) { return 0; }
CONVERSAPI_EXPORT int32_t SetCleRegistre(const char *, const char *, const char *) { return 0; }
}
