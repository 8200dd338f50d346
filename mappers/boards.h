// Init routines of the boards in the MapperTable, one line per board.
#pragma once

void Mapper0Init();
void Mapper1Init();   // MMC1
void Mapper2Init();   // UxROM
void Mapper3Init();   // CNROM
void Mapper4Init();   // MMC3
void Mapper5Init();     // MMC5
void Mapper6Init();     // $42FE board with pattern RAM
void Mapper7Init();   // AxROM
void Mapper8Init();   // 16 KB + 8 KB latch
void Mapper9Init();     // MMC2
void Mapper10Init();    // MMC4
void Mapper11Init();  // Color Dreams
void Mapper13Init();  // CPROM
void Mapper15Init();
void Mapper16Init();    // Bandai
void Mapper17Init();    // $42FE board
void Mapper18Init();    // Jaleco SS8806
void Mapper19Init();    // Namco 163
void Mapper21Init();    // VRC4
void Mapper22Init();    // VRC2a
void Mapper23Init();    // VRC2b / VRC4
void Mapper24Init();    // VRC6a
void Mapper25Init();    // VRC2c / VRC4
void Mapper26Init();    // VRC6b
void Mapper28Init();    // homebrew multicart
void Mapper30Init();    // homebrew 512 KB board, flash saves
void Mapper32Init();    // Irem G-101
void Mapper33Init();    // Taito TC0190
void Mapper34Init();  // BNROM / NINA-001
void Mapper40Init();    // disk conversion, 37-line timer
void Mapper41Init();
void Mapper42Init();    // disk conversion, 215-line timer
void Mapper43Init();    // disk conversion, 4096-cycle timer
void Mapper44Init();    // MMC3 block multicart
void Mapper45Init();    // MMC3 multicart with four outer registers
void Mapper46Init();
void Mapper47Init();    // MMC3 two-game cartridge
void Mapper48Init();    // Taito TC0690
void Mapper49Init();    // MMC3 four-game cartridge
void Mapper50Init();    // disk conversion, line-21 interrupt
void Mapper51Init();
void Mapper57Init();
void Mapper58Init();
void Mapper60Init();
void Mapper61Init();
void Mapper62Init();
void Mapper64Init();    // RAMBO-1 style
void Mapper65Init();    // Irem H3001
void Mapper66Init();  // GxROM
void Mapper67Init();    // Sunsoft-3
void Mapper68Init();    // Sunsoft-4
void Mapper69Init();    // FME-7
void Mapper70Init();
void Mapper71Init();
void Mapper72Init();
void Mapper73Init();    // VRC3
void Mapper74Init();
void Mapper75Init();    // VRC1
void Mapper76Init();
void Mapper77Init();
void Mapper78Init();
void Mapper79Init();
void Mapper80Init();    // X1-005
void Mapper82Init();    // X1-017
void Mapper83Init();
void Mapper85Init();    // VRC7
void Mapper86Init();
void Mapper87Init();
void Mapper88Init();
void Mapper89Init();
void Mapper90Init();
void Mapper91Init();
void Mapper92Init();
void Mapper93Init();
void Mapper94Init();
void Mapper95Init();
void Mapper96Init();
void Mapper97Init();
void Mapper99Init();
void Mapper100Init();
void Mapper101Init();
void Mapper105Init();
void Mapper107Init();
void Mapper108Init();
void Mapper109Init();
void Mapper110Init();
void Mapper112Init();
void Mapper113Init();
void Mapper114Init();
void Mapper115Init();
void Mapper116Init();
void Mapper117Init();
void Mapper118Init();
void Mapper119Init();
void Mapper122Init();
void Mapper133Init();
void Mapper134Init();
void Mapper135Init();
void Mapper140Init();
void Mapper151Init();   // VRC1 without name-table register
void Mapper160Init();
void Mapper180Init();
void Mapper181Init();
void Mapper182Init();
void Mapper183Init();
void Mapper185Init();
void Mapper187Init();
void Mapper188Init();
void Mapper189Init();
void Mapper191Init();
void Mapper193Init();
void Mapper194Init();
void Mapper200Init();
void Mapper201Init();
void Mapper202Init();
void Mapper222Init();
void Mapper225Init();
void Mapper226Init();
void Mapper227Init();
void Mapper228Init();
void Mapper229Init();
void Mapper230Init();
void Mapper231Init();
void Mapper232Init();
void Mapper233Init();
void Mapper234Init();
void Mapper235Init();
void Mapper236Init();
void Mapper240Init();
void Mapper241Init();
void Mapper242Init();
void Mapper243Init();
void Mapper244Init();
void Mapper245Init();
void Mapper246Init();
void Mapper248Init();
void Mapper249Init();
void Mapper251Init();
void Mapper252Init();
void Mapper255Init();
