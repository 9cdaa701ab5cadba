// Analysis of molecular variance.
#pragma once

// Results stored by the AMOVA runs of the genetic-structure pass.
class amova_results {};
