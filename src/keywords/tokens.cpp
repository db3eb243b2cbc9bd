/*
 * Builds an array of token names from the keyword list and looks names up by code.
 */
#include "keywords/tokens.h"

namespace krv {
namespace {

constexpr const char* kTokenNames[kTokenCount] = {
#define KRV_TOKEN_NAME(name) #name,
    KRV_TOKEN_LIST(KRV_TOKEN_NAME)
#undef KRV_TOKEN_NAME
};

}  // namespace

const char* TokenName(TToken t) { return t < kTokenCount ? kTokenNames[t] : "?"; }

}  // namespace krv
