// A folder that is no layer of the table.
#pragma once
