// A command-line file that includes a widget layer, and one that goes round the folder names.
#include "cli/context.h"
#include "production/jobs.h"
#  include <widgets/prompter.h>
#include "../app/tmain.h"
#include "main.moc"
