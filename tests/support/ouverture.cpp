// Compiled without _FORTIFY_SOURCE (see CMakeLists.txt): its inline openat
// would stand in the way of this definition.
#include "support/ouverture.hpp"

#include <cerrno>
#include <cstdarg>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

namespace {

e2e::AvantOuverture crochet;
e2e::ApresOuverture crochetApres;
thread_local bool dansLeCrochet = false;

}  // namespace

namespace e2e {

CrochetOuverture::CrochetOuverture(AvantOuverture avant, ApresOuverture apres) {
  crochet = std::move(avant);
  crochetApres = std::move(apres);
}
CrochetOuverture::~CrochetOuverture() {
  crochet = nullptr;
  crochetApres = nullptr;
}

}  // namespace e2e

// Stands for the C library's openat in the test binary: the program's code
// linked into it calls this one.
extern "C" int openat(int dossier, const char* nom, int drapeaux, ...) {
  mode_t mode = 0;
  if ((drapeaux & O_CREAT) != 0 || (drapeaux & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, drapeaux);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (crochet && !dansLeCrochet) {
    dansLeCrochet = true;
    crochet(dossier, nom, drapeaux);
    dansLeCrochet = false;
  }
  using Openat = int (*)(int, const char*, int, ...);
  static const auto reel = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
  const int resultat = reel(dossier, nom, drapeaux, mode);
  if (crochetApres && !dansLeCrochet) {
    const int erreur = errno;
    dansLeCrochet = true;
    crochetApres(dossier, nom, drapeaux, resultat);
    dansLeCrochet = false;
    errno = erreur;
  }
  return resultat;
}
