#pragma once

#include <string>

// A printer element as the service sends one with every field the client
// reads: title, location, id, an owner with all ten fields, landscape,
// colour, `papers` papers (at most six) and `papers` trays (at most two).
std::string fullPrinterXml(int index, int papers = 6);
// A successful Login answer (token, user) whose favourites are `printers`
// full printers.
std::string loginAnswerWithPrinters(int printers);
