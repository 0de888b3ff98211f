// A hook on openat(2), for the tests that race a check against a use inside
// this process: each call of openat that the program's code makes here
// first runs the hook, which may put something else in place of the name
// at the instant between the program's look at it and its opening.
//
//   e2e::CrochetOuverture crochet([](int dossier, const char* nom, int drapeaux) {
//     if (... the opening to race ...) ... replace the name ...
//   });
//   ... call the program's code ...
//   // the hook is gone with `crochet`
//
// The hook is not run again from inside itself.
#pragma once

#include <functional>

namespace e2e {

using AvantOuverture = std::function<void(int dossier, const char* nom, int drapeaux)>;

class CrochetOuverture {
 public:
  explicit CrochetOuverture(AvantOuverture avant);
  ~CrochetOuverture();
  CrochetOuverture(const CrochetOuverture&) = delete;
  CrochetOuverture& operator=(const CrochetOuverture&) = delete;
};

}  // namespace e2e
