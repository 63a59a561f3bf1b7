#pragma once
// The text form of a DatabaseSpec that `mervane-cli build --spec` reads.
// One statement a line; '#' starts a comment; words are separated by
// blanks; key=value options may follow in any order:
//
//   jet 4                                   (or: jet 3)
//   access 2010                             (in place of jet: an ACE file of 2007, 2010, 2016 or 2019)
//   seed 7
//   table Customers rows=1000 delete=0.2 rewrite=0.1 [dropped]
//   column CustomerID long
//   column Name text 50 null=0.1 size=5..40
//   column Notes memo size=10..5000 [deleted] [added=500]
//   column Files attachment size=100..20000 values=3   (ACE: 0 to 3 files a row)
//   column Tags multivalued 20 values=3                (ACE: 0 to 3 texts a row)
//   index PrimaryKey CustomerID primary
//   index NameCity Name,City [unique]
//   relationship Orders CustomerID Customers [name=CustomersOrders]
//                [cascade=updates,deletes] [unenforced]
//
// Column types: boolean byte integer long bigint money float double
// datetime guid text binary memo ole, and in ACE files datetimeextended and
// the complex columns attachment and multivalued (text values). `column` and `index` lines belong
// to the table above them. Tables are made in the order they are listed
// (a dropped table listed first leaves the later tables' definitions late
// in the file). A relationship line may stand anywhere: the columns of its
// first table (comma-separated) refer to the primary key of the last; its
// name is by default the two table names, referenced first; `cascade`
// takes updates, deletes or both; `unenforced` leaves out referential
// integrity (and the foreign-key indexes that hold it).

#include <string>

#include "sampledb/database_description.h"

namespace mervane::jet::sampledb {

// Throws Failure 3131 naming the line of the first mistake.
DatabaseSpec parse_spec_text(const std::string& text);

}  // namespace mervane::jet::sampledb
