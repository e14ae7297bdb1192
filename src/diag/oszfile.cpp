#include "diag/oszfile.h"

namespace tvx {

TOszFile::TOszFile(const QString& folder) : m_file_name(folder + QStringLiteral("oszi20.ini"))
{
    m_ini.set_path(m_file_name);
}

}  // namespace tvx
