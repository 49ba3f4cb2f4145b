// Whether the test program is built with a sanitizer, for tests whose
// bounds or set-up a sanitizer changes: ORVTEST_SANITIZED for the address
// or the thread sanitizer, ORVTEST_THREAD_SANITIZED for the latter alone.
// GCC names them with macros, clang with __has_feature.
#ifndef ORVNET_TESTS_SANITIZERBUILD_H
#define ORVNET_TESTS_SANITIZERBUILD_H

#if defined(__SANITIZE_THREAD__)
#define ORVTEST_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVTEST_THREAD_SANITIZED 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(ORVTEST_THREAD_SANITIZED)
#define ORVTEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVTEST_SANITIZED 1
#endif
#endif

#endif
