// A hook on openat(2), for the tests that race a check against a use inside
// this process: each call of openat that the program's code makes here
// first runs the hook `avant`, which may put something else in place of the
// name at the instant between the program's look at it and its opening;
// then the real openat; then the hook `apres`, when given, with what the
// real call returned, which may change what the name names at the instant
// between the opening and the program's look at what it opened.
//
//   e2e::CrochetOuverture crochet([](int dossier, const char* nom, int drapeaux) {
//     if (... the opening to race ...) ... replace the name ...
//   });
//   e2e::CrochetOuverture apres(nullptr, [](int dossier, const char* nom, int drapeaux, int resultat) {
//     if (resultat >= 0 && ... the opening to race ...) ... replace the name ...
//   });
//   ... call the program's code ...
//   // the hook is gone with `crochet`
//
// One hook at a time: a new one takes the place of the last. The hooks are
// not run again from inside themselves (nor in a child process forked
// there). The caller gets the real call's result and its errno, whatever
// `apres` did.
#pragma once

#include <functional>

namespace e2e {

using AvantOuverture = std::function<void(int dossier, const char* nom, int drapeaux)>;
// `resultat`: the descriptor the real openat returned, or -1.
using ApresOuverture = std::function<void(int dossier, const char* nom, int drapeaux, int resultat)>;

class CrochetOuverture {
 public:
  explicit CrochetOuverture(AvantOuverture avant, ApresOuverture apres = nullptr);
  ~CrochetOuverture();
  CrochetOuverture(const CrochetOuverture&) = delete;
  CrochetOuverture& operator=(const CrochetOuverture&) = delete;
};

}  // namespace e2e
