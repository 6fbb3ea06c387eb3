/*
 * Title text starts as the configured default that resetuj() restores.
 */
#include "stan_radia.h"

RadioInternet::RadioInternet(const Konfiguracja& konfiguracja, int gra_)
    : gra(gra_), k(konfiguracja), tekst2(konfiguracja.tekst_stream), tekst(tekst2) {}
