#pragma once

#include "VloPageAnswer.h"

#include <QMap>
#include <QString>

// Turns a page's query text into a call of the view's native page function and the function's
// outputs into the answer the page expects.
//
// A query is the request word followed by its arguments, each after ":". The word names the
// native function (the pairing is fixed here); the function is looked up by name in the view's
// table, whose entries are plain functions whose signatures this class knows by their names.
// Integers must be well-formed decimals (only the knowledge id of "requestspecifystuinfo" may be
// empty: the students of the class itself); a text argument that comes last takes the rest of the
// query, ":" included. List answers are JSON objects {"value":[...]}.
class VloPageRequestDispatcher
{
public:
    // Which signatures the table's functions have: the classroom program's, or the handwriting
    // player's (its replay functions take no ids).
    enum class Signatures
    {
        Classroom,
        Player,
    };

    static VloPageAnswer dispatch(const QMap<QString, void*>& table, Signatures signatures,
                                  const QString& request);
};
