#pragma once
// The one printer the program prints on.

class QPrinter;

// The printer of the program: the printer set-up command chooses it and its options, and
// printing and the print preview print on it.
QPrinter& sharedPrinter();
