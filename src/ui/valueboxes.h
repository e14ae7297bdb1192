#pragma once
// Four values in two group boxes of two rows each (caption, input): the layout of the setpoint
// ramps (positive and negative direction) and the jog values (speeds and torques).
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <array>

namespace tvx {

// Creates the captions and the inputs (named `names`), the first two in `first`, the others
// in `second`.
template <class Input>
void make_value_boxes(QGroupBox* first, QGroupBox* second, std::array<QLabel*, 4>& captions,
                      const std::array<Input**, 4>& inputs, const std::array<const char*, 4>& names)
{
    for (std::size_t k = 0; k < 4; ++k) {
        QGroupBox* box = k < 2 ? first : second;
        captions[k] = new QLabel(box);
        *inputs[k] = new Input(box);
        (*inputs[k])->setObjectName(QLatin1String(names[k]));
    }
    for (QGroupBox* box : {first, second}) {
        auto* grid = new QGridLayout(box);
        const std::size_t base = box == first ? 0 : 2;
        for (std::size_t row = 0; row < 2; ++row) {
            grid->addWidget(captions[base + row], static_cast<int>(row), 0);
            grid->addWidget(*inputs[base + row], static_cast<int>(row), 1);
        }
        grid->setColumnMinimumWidth(1, 160);
    }
}

}  // namespace tvx
