// Qt's own texts (the Yes and No of a question, OK, the file and folder dialogs) in Japanese,
// as every text of the programs themselves is.
#pragma once

class QCoreApplication;
class QTranslator;

namespace kurofel {

// Installs Qt's Japanese catalogue into `app`, whatever the user's locale says. Returns the
// installed translator (owned by `app`), or nullptr when the catalogue is not installed, in
// which case Qt's texts stay English.
QTranslator* InstallQtTranslations(QCoreApplication& app);

} // namespace kurofel
