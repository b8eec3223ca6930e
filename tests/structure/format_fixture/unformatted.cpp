// Returns 0 from a definition with uneven spacing, a formatting sample.
int   badly_spaced( ) { return 0 ; }
