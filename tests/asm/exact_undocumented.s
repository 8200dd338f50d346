; The stable undocumented opcodes: the read-modify-write pairs (SLO RLA SRE
; RRA DCP ISB), LAX and SAX, the immediates (ANC ALR ARR AXS, SBC $EB), the
; stores ANDed with the high byte (SHY SHX) and the NOPs that read.
.setcpu "6502X"
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

M = $10

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #0
  sta $2000
  sta $2001

  check 1, "LAX zp loads A and X"
  lda #$5A
  sta M
  lda #0
  ldx #0
  lax M
  stx $11
  cmp $11
  beq :+
  jmp StatusFail
: expect_a $5A

  check 2, "SAX zp stores A AND X"
  lda #$F0
  ldx #$3C
  sax M
  lda M
  expect_a $30

  check 3, "DCP: DEC then CMP"
  lda #$05
  sta M
  lda #$04
  clc
  dcp M
  php
  lda M
  expect_a $04
  pla
  and #$03        ; Z and C
  expect_a $03

  check 4, "ISB: INC then SBC"
  lda #$04
  sta M
  lda #$10
  sec
  isc M
  expect_a $0B

  check 5, "SLO: ASL then ORA"
  lda #$81
  sta M
  lda #$02
  clc
  slo M
  php
  expect_a $02
  pla
  and #$01
  expect_a $01

  check 6, "RLA: ROL then AND"
  lda #$81
  sta M
  lda #$FF
  clc
  rla M
  expect_a $02

  check 7, "SRE: LSR then EOR"
  lda #$03
  sta M
  lda #$F0
  sre M
  expect_a $F1

  check 8, "RRA: ROR then ADC with the carry ROR left"
  lda #$02
  sta M
  lda #$10
  sec
  rra M
  expect_a $91

  check 9, "ANC #: AND, C from bit 7"
  lda #$FF
  clc
  anc #$80
  php
  expect_a $80
  pla
  and #$01
  expect_a $01

  check 10, "ALR #: AND then LSR"
  lda #$FF
  alr #$03
  expect_a $01

  check 11, "ARR #: AND then ROR, C from bit 6, V from bits 6 and 5"
  lda #$C0
  sec
  arr #$FF
  php
  expect_a $E0
  pla
  and #$41
  expect_a $01

  check 12, "AXS #: X = (A AND X) - imm"
  lda #$FF
  ldx #$3F
  axs #$10
  txa
  expect_a $2F

  check 13, "SBC $EB is SBC #"
  lda #$10
  sec
  .byte $EB, $01
  expect_a $0F

  check 14, "SHY abs,X stores Y AND (high byte + 1)"
  ldy #$FF
  ldx #$00
  shy $0200,x
  lda $0200
  expect_a $03

  check 15, "SHX abs,Y stores X AND (high byte + 1)"
  ldx #$FF
  ldy #$00
  shx $0300,y
  lda $0300
  expect_a $04

  check 16, "NOP $20FF,X crossing a page reads $2007 twice"
  ldx #$24
  lda #$00
  jsr SetPpuAddress
  lda #$11
  sta $2007
  lda #$22
  sta $2007
  ldx #$24
  lda #$00
  jsr SetPpuAddress
  ldx #$08
  .byte $1C, $FF, $20   ; NOP abs,X
  lda $2007
  expect_a $22
  jmp StatusPass

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
