; A multicart on board 28: a menu in the last 32 KB and two tiny programs in
; other outer banks and modes. The menu waits for A or B on pad 1, then
; launches the program from a routine copied to RAM (the registers change
; the 32 KB it runs from) by setting mode, outer and inner bank and jumping
; through the program's own reset vector.
;
;   program A: 32 KB mode, 32 KB game in banks 0-1 (outer bank 0), one screen;
;              bit 4 of a pattern-register write picks the upper page.
;   program B: mode 3 ($C000 fixed), 64 KB game in banks 4-7 (outer bank 3),
;              vertical; it switches its inner bank to see banks 5 and 6.
;
; Results in zero page:
;   $00  'M' the menu is waiting, 'A' or 'B' the program that ran
;   $01  the bank tag seen at $8000 (A: bank 0; B: bank 5 after inner 1)
;   $02  the bank tag seen at $C000 (A: bank 1; B: 6 at $8000 after inner 2)
;   $03  1 when the name-table arrangement behaved as the mode says
;   $04  1 when a byte written to pattern RAM unit 1 reads back, and unit 0
;        does not show it
;   $05  the menu's own tag (bank 14 at $8000) read at power-on

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUADDR   = $2006
PPUDATA   = $2007
PAD1      = $4016
SELECT    = $5000
REG       = $8000

result  = $00
tag_lo  = $01
tag_hi  = $02
mirror  = $03
pattern = $04
menutag = $05
pad     = $10

.macro SETREG reg, value
  lda #reg
  sta SELECT
  lda #value
  sta REG
.endmacro

.macro VADDR addr
  lda #>addr
  sta PPUADDR
  lda #<addr
  sta PPUADDR
.endmacro

; Every bank starts with its number, so a program can tell which one it sees.
.segment "TAG0"
  .byte 0
.segment "TAG1"
  .byte 1
.segment "TAG4"
  .byte 4
.segment "TAG5"
  .byte 5
.segment "TAG6"
  .byte 6
.segment "TAG7"
  .byte 7
.segment "TAG14"
  .byte 14

; ---- The menu ------------------------------------------------------------------
.segment "MENU"
menu_tag:
  .byte 15
menu_reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta PPUCTRL
  sta PPUMASK
  lda $8000
  sta menutag
  lda #'M'
  sta result
  ldx #0
copy:
  lda __LAUNCH_LOAD__,x
  sta __LAUNCH_RUN__,x
  inx
  cpx #<__LAUNCH_SIZE__
  bne copy
menu_wait:
  bit PPUSTATUS          ; once per frame
  bpl menu_wait
  lda #1
  sta PAD1
  lda #0
  sta PAD1
  lda PAD1               ; A
  and #1
  bne choose_a
  lda PAD1               ; B
  and #1
  bne choose_b
  jmp menu_wait
choose_a:
  lda #$00               ; one screen, 32 KB mode, 32 KB game
  ldx #0                 ; outer bank 0
  jmp launch
choose_b:
  lda #$1E               ; vertical, $C000 fixed, 64 KB game
  ldx #3                 ; outer bank 3: banks 4-7, fixed bank 7
  jmp launch

.import __LAUNCH_LOAD__, __LAUNCH_RUN__, __LAUNCH_SIZE__

.segment "VECMENU"
  .word 0, menu_reset, 0

; Runs from RAM: A = mode, X = outer bank; the inner bank starts at 0.
.segment "LAUNCH"
launch:
  ldy #$80
  sty SELECT
  sta REG
  ldy #$81
  sty SELECT
  stx REG
  ldy #$01
  sty SELECT
  ldy #0
  sty REG
  jmp ($FFFC)

; ---- Program A ---------------------------------------------------------------------
.segment "GAMEA"
a_reset:
  ldx #$FF
  txs
  lda $8000
  sta tag_lo
  lda $C000
  sta tag_hi
  ; One screen, lower page: $2000 and $2C00 are one table.
  VADDR $2000
  lda #$A1
  sta PPUDATA
  VADDR $2C00
  lda PPUDATA            ; the first read gives the buffer
  lda PPUDATA
  cmp #$A1
  bne a_bad
  ; Bit 4 of a pattern write picks the upper page: $2000 now shows what
  ; the lower page does not hold.
  SETREG $00, $10
  VADDR $2000
  lda PPUDATA
  lda PPUDATA
  cmp #$A1
  beq a_bad
  SETREG $00, $00        ; and back
  VADDR $2400
  lda PPUDATA
  lda PPUDATA
  cmp #$A1
  bne a_bad
  lda #1
  sta mirror
a_bad:
  jsr pattern_check_a
  lda #'A'
  sta result
a_done:
  jmp a_done

; Unit 1 holds a byte that unit 0 does not show.
pattern_check_a:
  SETREG $00, $01
  VADDR $0040
  lda #$5A
  sta PPUDATA
  SETREG $00, $00
  VADDR $0040
  lda PPUDATA
  lda PPUDATA
  cmp #$5A
  beq pattern_bad_a
  SETREG $00, $01
  VADDR $0040
  lda PPUDATA
  lda PPUDATA
  cmp #$5A
  bne pattern_bad_a
  lda #1
  sta pattern
pattern_bad_a:
  rts

.segment "VECA"
  .word 0, a_reset, 0

; ---- Program B -----------------------------------------------------------------------
.segment "GAMEB"
b_reset:
  ldx #$FF
  txs
  SETREG $01, 1          ; inner bank 1: 16 KB bank 5 at $8000
  lda $8000
  sta tag_lo
  SETREG $01, 2          ; bank 6
  lda $8000
  sta tag_hi
  ; Vertical: $2000 and $2800 are one table, $2400 another.
  VADDR $2400
  lda #$00
  sta PPUDATA
  VADDR $2000
  lda #$B1
  sta PPUDATA
  VADDR $2800
  lda PPUDATA
  lda PPUDATA
  cmp #$B1
  bne b_bad
  SETREG $01, $12        ; bit 4 is no page select while vertical
  VADDR $2400
  lda PPUDATA
  lda PPUDATA
  cmp #$B1
  beq b_bad
  lda #1
  sta mirror
b_bad:
  lda #'B'
  sta result
b_done:
  jmp b_done

.segment "VECB"
  .word 0, b_reset, 0

.segment "HEADER"
  .byte "NES", $1A, 16, 0, $C0, $10, 0,0,0,0,0,0,0,0   ; board 28
