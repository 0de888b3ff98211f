// The start of a session: both tables loaded from their files.
#pragma once

#include "commun.hpp"

// Loads both tables of a session from their files, as each driver begins:
// a table whose file cannot be read is left empty (its count -1) after the
// loader's words and direEchecLecture's (messages.hpp).
void chargerTables(TableArticles& articles, TableClients& clients);
