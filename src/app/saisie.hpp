// The console layer, whole: scanning, the keyboard and output.
#pragma once

#include "balayage.hpp"
#include "clavier.hpp"
#include "sortie.hpp"
