; Processor load: the screen stays off and the program loops for ever
; through a mix of instructions, so a frame's cost is almost all processor
; and bus. Every round touches loads and stores in each addressing mode,
; ADC/SBC, compares, shifts and rotates on the accumulator and on memory,
; INC/DEC, the stack, BIT, JSR/RTS, taken and untaken branches and both
; indirect modes, over tables in work RAM and program ROM.

PPUCTRL = $2000
PPUMASK = $2001
FRAMECTL = $4017

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "ZEROPAGE"
ptr_src:  .res 2   ; -> src_table (ROM)
ptr_dst:  .res 2   ; -> dst_table (RAM)
ptr_ram:  .res 2   ; -> ram_table (RAM), read through (zp,X)
acc:      .res 1
shifter:  .res 1
counter:  .res 2
rounds:   .res 1
scratch:  .res 8

.segment "BSS"
ram_table: .res 256
dst_table: .res 256

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta PPUCTRL            ; no NMI
  sta PPUMASK            ; screen off
  lda #$40
  sta FRAMECTL           ; no frame interrupt

  ; Pointers and a RAM table to start from.
  lda #<src_table
  sta ptr_src
  lda #>src_table
  sta ptr_src+1
  lda #<dst_table
  sta ptr_dst
  lda #>dst_table
  sta ptr_dst+1
  lda #<ram_table
  sta ptr_ram
  lda #>ram_table
  sta ptr_ram+1
  ldx #0
fill:
  txa
  eor #$5A
  sta ram_table,x
  inx
  bne fill

main:
  inc rounds
  ldy #0
  ldx #0
  clc
row:
  ; Loads: immediate, zero page, zp,X, absolute, abs,X, abs,Y, (zp),Y, (zp,X).
  lda src_table,y        ; abs,Y (ROM)
  adc ram_table,x        ; abs,X (RAM)
  sta acc                ; zp
  lda (ptr_src),y        ; (zp),Y
  sbc acc
  sta (ptr_dst),y        ; (zp),Y store
  ldx #0
  lda (ptr_ram,x)        ; (zp,X)
  eor #$33
  sta scratch,x          ; zp,X
  ldx scratch            ; zp
  lda ram_table,x
  ora scratch+1
  and #$7F
  sta dst_table,x        ; abs,X store
  tya
  and #$07               ; zp,X below stays inside scratch
  tax
  ; Shifts and rotates on A and memory.
  lda acc
  asl a
  rol shifter
  lsr a
  ror acc
  asl scratch+2
  lsr dst_table,x
  rol scratch,x
  ; Increments, decrements, compares, BIT.
  inc counter
  bne :+
  inc counter+1
:
  dec scratch+3
  inc ram_table,x
  ldx scratch+3
  lda scratch,x
  cmp #$80
  bcc :+
  cpy #$40
:
  bit acc
  bvs :+
  nop
:
  ; The stack and a subroutine.
  pha
  jsr mix
  pla
  ldx counter
  stx scratch+4
  ldy scratch+4
  iny
  sty scratch+4
  ldy scratch+5
  iny
  sty scratch+5
  tya
  tax
  cpx #0
  bne row
  jmp main

; Two values through the stack, a sum and a difference with the carry.
mix:
  lda acc
  sec
  sbc shifter
  sta scratch+6
  clc
  adc scratch+7
  sta scratch+7
  ldx #2
:
  lsr scratch+6
  dex
  bpl :-
  rts

nmi:
irq:
  rti

.segment "RODATA"
src_table:
  .repeat 256, i
    .byte (i * 37 + 11) & $FF
  .endrepeat

.segment "VECTORS"
  .word nmi, reset, irq
