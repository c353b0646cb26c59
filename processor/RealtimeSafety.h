#pragma once

// T604_NONBLOCKING marks an entry point that runs on the audio thread. In a RealtimeSanitizer
// build (clang -fsanitize=realtime) every call into it is checked at run time: anything
// below it that allocates, locks or blocks stops the program with a stack. Elsewhere it
// expands to nothing.
//
// T604_REALTIME_SANITIZER is 1 in that build (its runtime intercepts malloc), else 0.
#if defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
  #define T604_REALTIME_SANITIZER 1
 #endif
#endif

#ifndef T604_REALTIME_SANITIZER
 #define T604_REALTIME_SANITIZER 0
#endif

#if T604_REALTIME_SANITIZER
 #define T604_NONBLOCKING [[clang::nonblocking]]
#else
 #define T604_NONBLOCKING
#endif
