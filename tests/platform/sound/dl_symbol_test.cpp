// The functions of a library opened at run time: all of a list are found, or none is handed out.
#include "platform/sound/dl_symbol.h"

#include <gtest/gtest.h>

#include <math.h>

#include <string>

// Declared so its type can be taken; no library defines it.
extern "C" float thumpaloo_function_no_library_has(float);

namespace thump {
namespace {

#define MATH_FUNCTIONS(X) X(cosf) X(sinf)
struct MathApi {
  THUMPALOO_DL_FUNCTIONS(MATH_FUNCTIONS)
};

#define MATH_AND_MISSING_FUNCTIONS(X) X(cosf) X(thumpaloo_function_no_library_has) X(sinf)
struct MathAndMissingApi {
  THUMPALOO_DL_FUNCTIONS(MATH_AND_MISSING_FUNCTIONS)
};

// Loads twice; gives what each load said on stderr.
template <typename Api>
std::pair<const Api*, std::string> LoadTwice(const std::string& library, std::string* second) {
  ::testing::internal::CaptureStderr();
  const Api* first = LoadLibraryFunctions<Api>(library);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  const Api* again = LoadLibraryFunctions<Api>(library);
  *second = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, again) << "the answer is kept per library";
  return {first, said};
}

// Every function of the list is set, under its own name, to the library's own function.
TEST(LibraryFunctions, EveryFunctionOfTheListIsFound) {
  std::string second;
  const auto [math, said] = LoadTwice<MathApi>("libm.so.6", &second);
  ASSERT_NE(math, nullptr);
  EXPECT_EQ(said, "");
  EXPECT_EQ(math->cosf(0.0f), 1.0f);
  EXPECT_EQ(math->sinf(0.0f), 0.0f);
}

// A library that lacks one function of the list, or is missing itself, gives none, said once on
// stderr; it is not looked for again.
TEST(LibraryFunctions, AMissingFunctionOrLibraryGivesNone) {
  struct Case {
    const char* name;
    std::string library;
    const char* said;  // part of the first load's complaint
  };
  const Case cases[] = {
      {"a function missing", "libm.so.6", "thumpaloo_function_no_library_has"},
      {"no such library", "libthumpaloo-no-such-library.so.0", "libthumpaloo-no-such-library.so.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string second;
    const auto [api, said] = LoadTwice<MathAndMissingApi>(c.library, &second);
    EXPECT_EQ(api, nullptr);
    EXPECT_EQ(said.rfind("thumpaloo: no sound: ", 0), 0u) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "said once: " << said;
    EXPECT_EQ(second, "");
  }
}

}  // namespace
}  // namespace thump
