// The man page of ktx-qz-cli, made at build time from its template (resources/man/ktx-qz-cli.1.in)
// and the tables of the command line, so that it lists what --help lists.
#pragma once

#include <QString>

namespace ktxqz::cli {

// `manTemplate` is roff text with marker lines the tables fill in:
//   .\" @synopsis        every command's synopsis, one a line
//   .\" @command NAME    the tag (.TP and the synopsis) of the command's entry
//   .\" @option NAME     the tag of one of --help's "Options:" (NAME as refusals spell it)
//   .\" @exit CODE       the tag of an exit status
// Every command, option of "Options:" and exit status has one marker and every marker names
// one. When they do not, `error` says which and the result is empty.
QString manPage(const QString& manTemplate, QString* error);

} // namespace ktxqz::cli
