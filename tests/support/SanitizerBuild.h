#pragma once
// Whether this build runs under a sanitizer (GCC's and clang's spellings). Their allocators and
// locks cannot be counted, their shadow memory inflates every peak and their checks slow work
// several-fold, so tests of allocation counts, memory peaks and frame-time budgets skip those
// checks here and say so; everything else they check still runs.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define THRUMWELL_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define THRUMWELL_SANITIZER_BUILD 1
#endif
#endif

namespace thrumwell::test
{
#ifdef THRUMWELL_SANITIZER_BUILD
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
} // namespace thrumwell::test
