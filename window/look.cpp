#include "look.h"

#include "xform.h"

#include <QPainter>

namespace keyblot::window {

void applyLook(XForm &form)
{
    Q_UNUSED(form);
}

void drawLines(XForm &form, QPainter &painter)
{
    Q_UNUSED(form);
    Q_UNUSED(painter);
}

} // namespace keyblot::window
