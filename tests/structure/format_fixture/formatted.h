// Formatted as the project writes C++.
int well_spaced();
